// The controller's module table, in creation order. Each module of the build is
// one attach() row here; a row whose module is not built yet stays a comment, and
// everything that reaches that module tests its handle.
//
// Row form:
//   attach(std::make_unique<ProgressionShop>(), &progression);             // its own layer
//   attach(std::make_unique<NavigationHud>(), &nav, make_overlay(13));     // a screen control
#include "core/survival.h"
#include "core/cave_gardens.h"
#include "core/encounter_pacing.h"
#include "core/hunter_packs.h"
#include "core/player.h"
#include "core/survival_tools.h"
#include "core/verdant_valley.h"
#include "core/world_stream.h"
#include "interface/fantasy_ui.h"
#include "island/island_survival.h"
#include "interface/full_map.h"
#include "interface/game_intro.h"
#include "interface/mobile_controls.h"
#include "interface/mobile_item_selector.h"
#include "interface/modal_accessibility.h"
#include "interface/navigation_hud.h"
#include "interface/player_settings.h"
#include "island/adventure_growth.h"
#include "island/camp_customization.h"
#include "island/expeditions.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"
#include "island/world_interaction.h"
#include "services/background_music.h"
#include "services/release_update.h"

namespace game {

void Survival::create_restored_modules() {
  // 1  presentation      fantasy_ui            overlay 10
  attach(std::make_unique<FantasyUi>(), &presentation);
  // 2  release_updates   release_update        overlay 230
  attach(std::make_unique<ReleaseUpdate>(), &release_updates, make_overlay(UpdateService::LAYER));
  build_weather_emitters();
  // 3  world_stream      world_stream          3D node; section "world"
  attach(std::make_unique<WorldStream>(), &world_stream);
  // 4  presentation's navigation   navigation_hud   make_overlay(13)
  if (auto* nav = attach<NavigationHud>(std::make_unique<NavigationHud>(), nullptr, make_overlay(NavigationHud::LAYER)); presentation)
    presentation->navigation = nav;
  // 5  settings_menu     player_settings       overlay 30
  attach(std::make_unique<PlayerSettings>(), &settings_menu, make_overlay(PlayerSettings::LAYER));
  // 6  music             background_music      overlay 180 (its own layer)
  attach(std::make_unique<BackgroundMusic>(), &music);
  // 7  weapon_selector   mobile_item_selector  overlay 110
  attach(std::make_unique<MobileItemSelector>(), &weapon_selector, make_overlay(MobileItemSelector::LAYER));
  // 8  mobile_controls   mobile_controls       make_overlay(25), touch mode only
  if (player && player->mobile_mode)
    attach(std::make_unique<MobileControls>(), &mobile_controls, make_overlay(MobileControls::LAYER));
  // 9  progression       progression_shop      overlay 100; section "progression"
  attach(std::make_unique<ProgressionShop>(), &progression);
  // 10 island            island_survival       3D node; section "island"
  attach(std::make_unique<IslandSurvival>(), &island);
  attach(std::make_unique<CaveGardens>());  // 11 (CaveGardens)  cave_gardens  3D node
  // 12 adventure         adventure_growth      3D node; section "adventure"
  attach(std::make_unique<AdventureGrowth>(), &adventure);
  // 13 valley            verdant_valley        3D node
  attach(std::make_unique<VerdantValley>(), &valley);
  // 14 travel_tools      survival_tools        3D node
  attach(std::make_unique<SurvivalTools>(), &travel_tools);
  // 15 objectives        objective_modal       overlay 130; section "objectives"
  // 16 daily_quests      daily_quests          overlay 140; section "daily_quests"
  // 17 expeditions       expeditions           plain node; section "expeditions"
  attach(std::make_unique<Expeditions>(), &expeditions);
  // 18 full_map          full_map              make_overlay(150)
  attach(std::make_unique<FullMap>(), &full_map, make_overlay(FullMap::LAYER));
  // 19 minions           minion_company        overlay 149; section "minions"
  attach(std::make_unique<MinionCompany>(), &minions);
  // 20 hunter_packs      hunter_packs          plain node; section "hunter_packs"
  attach(std::make_unique<HunterPacks>(), &hunter_packs);
}

void Survival::create_reader_modules() {
  attach(std::make_unique<ModalAccessibility>());  // 21 (local)  modal_accessibility  plain node
  // 22 world_interaction world_interaction     overlay 145
  attach(std::make_unique<WorldInteraction>(), &world_interaction, make_overlay(WorldInteraction::LAYER));
  // 23 camp_editor       camp_customization    overlay 146
  attach(std::make_unique<CampCustomization>(), &camp_editor, make_overlay(CampCustomization::LAYER));
  // 24 rewards_hub       rewards_hub           overlay 148
  attach(std::make_unique<EncounterPacing>(), &encounter_pacing);  // 25 plain node
}

void Survival::create_intro(bool saved) {
  // 26 (local)           game_intro            overlay 200; setup(game, saved)
  auto* intro = static_cast<GameIntro*>(make_overlay(GameIntro::LAYER)->add_child(std::make_unique<GameIntro>()));
  intro->setup(*this, saved);
}

}  // namespace game
