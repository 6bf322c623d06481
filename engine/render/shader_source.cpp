/*
 * Locates shader text on disk, splices quoted includes into one string and extracts uniform
 * declarations with regular expressions. load_shader_source resolves its path through
 * find_shader_file, then expand recurses through the includes and appends to one shared output
 * string, going back to find_shader_file when an include is not beside its includer.
 * parse_uniforms works on text alone and needs no file access.
 */
#include "engine/render/shader_source.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;
namespace {

// Relies on Linux's /proc; where that link cannot be read, the empty path makes the caller skip
// these roots.
fs::path exe_dir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p.parent_path();
}

bool read_file(const fs::path& p, std::string& out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string strip_comments(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') ++i;
      // The scan stopped on the newline and the outer loop steps past it, so it is put back here.
      out += '\n';
    } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i += 2;
      while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) ++i;
      // Stops on the closing slash, which the outer loop then skips; an unterminated comment
      // swallows the rest of the text.
      ++i;
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Appends to `out` without clearing it, so text gathered before a failed include stays there. A
// file included twice is pasted twice.
bool expand(const fs::path& file, std::string& out, std::string* error, int depth) {
  std::string text;
  if (!read_file(file, text)) {
    if (error) *error = "cannot read shader file " + file.string();
    return false;
  }
  // The top file has depth 0, so eight nested levels pass and the ninth fails. This also ends
  // include cycles.
  if (depth > 8) {
    if (error) *error = "shader includes nested too deeply at " + file.string();
    return false;
  }
  // The whole line must match, so an include followed by a trailing comment is passed through as
  // plain text.
  static const std::regex inc(R"(^\s*#\s*include\s+"([^"]+)\"\s*$)");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, inc)) {
      fs::path target = file.parent_path() / m[1].str();
      if (!is_file(target)) {
        // If this search also fails, target keeps the sibling path, and the recursive call reports
        // that name.
        std::string found = find_shader_file("shaders/" + m[1].str());
        if (!found.empty()) target = found;
      }
      if (!expand(target, out, error, depth + 1)) return false;
      continue;
    }
    out += line;
    out += '\n';
  }
  return true;
}
}  // namespace

std::string find_shader_file(const std::string& path) {
  if (path.empty()) return {};
  fs::path p(path);
  if (p.is_absolute()) return is_file(p) ? p.string() : std::string();
  std::vector<fs::path> roots;
#ifdef VELLMORA_SOURCE_DIR
  roots.emplace_back(VELLMORA_SOURCE_DIR);
  roots.emplace_back(fs::path(VELLMORA_SOURCE_DIR) / "engine" / "render");
  roots.emplace_back(fs::path(VELLMORA_SOURCE_DIR) / "data");
#endif
  roots.emplace_back(fs::current_path());
  if (fs::path e = exe_dir(); !e.empty()) {
    roots.push_back(e);
    roots.push_back(e.parent_path());
  }
  // Roots are tried in the order added and the first hit wins, so a source tree copy hides one
  // beside the executable.
  for (auto& r : roots)
    if (is_file(r / p)) return (r / p).string();
  return {};
}

bool load_shader_source(const std::string& path, std::string& out, std::string* error) {
  out.clear();
  std::string full = find_shader_file(path);
  if (full.empty()) {
    if (error) *error = "shader file not found: " + path;
    return false;
  }
  return expand(full, out, error, 0);
}

std::vector<UniformDecl> parse_uniforms(const std::string& source) {
  std::vector<UniformDecl> out;
  const std::string s = strip_comments(source);
  // Excluding braces from the name list keeps uniform blocks out.
  static const std::regex decl(R"(\buniform\s+(?:(?:lowp|mediump|highp)\s+)?(\w+)\s+([^;{}]+);)");
  static const std::regex item(R"(^\s*(\w+)\s*(?:\[\s*(\d*)\s*\])?)");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), decl); it != std::sregex_iterator(); ++it) {
    const std::string type = (*it)[1].str();
    std::string names = (*it)[2].str();
    // Names are separated by commas; an initialiser ("= vec3(1.0)") may itself hold commas.
    int paren = 0;
    std::string cur;
    std::vector<std::string> parts;
    // "a = vec2(1.0, 2.0), b[4]" splits into two parts: the comma at depth 1 is kept, the one at
    // depth 0 separates.
    for (char c : names) {
      if (c == '(') ++paren;
      if (c == ')') --paren;
      if (c == ',' && paren == 0) {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    parts.push_back(cur);
    for (auto& part : parts) {
      std::smatch m;
      if (!std::regex_search(part, m, item)) continue;
      UniformDecl d;
      d.type = type;
      d.name = m[1].str();
      // Empty brackets give 0, the same as no array; a named size such as [COUNT] does not match
      // and also leaves 0.
      if (m[2].matched) d.array_size = m[2].str().empty() ? 0 : std::stoi(m[2].str());
      out.push_back(d);
    }
  }
  return out;
}

}  // namespace engine
