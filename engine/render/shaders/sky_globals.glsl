// Values a sky shader's `void sky()` reads (EYEDIR: the view ray in world space,
// SCREEN_UV, POSITION: the camera) and writes (COLOR, linear HDR).
vec3 EYEDIR;
vec2 SCREEN_UV;
vec3 POSITION;
vec3 COLOR;
