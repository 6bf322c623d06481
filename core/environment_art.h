#pragma once
#include "engine/scene/node3d.h"
namespace game { class EnvironmentArt : public engine::Node3D { VM_NODE_CLASS(EnvironmentArt) public: EnvironmentArt() : engine::Node3D("EnvironmentArt") {} }; }
