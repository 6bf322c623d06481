// Values a spatial shader reads and writes. In `void vertex()`: VERTEX and NORMAL
// (model space, after skinning), UV, COLOR, MODEL_MATRIX. In `void fragment()`:
// WORLD_POSITION, NORMAL (world space), VIEW (toward the camera), UV, COLOR,
// INSTANCE_COLOR, FRAGCOORD, SCREEN_UV, FRONT_FACING; outputs ALBEDO, ALPHA,
// EMISSION, ROUGHNESS, METALLIC (NORMAL may be changed too).
vec3 VERTEX;
vec3 NORMAL;
vec2 UV;
vec4 COLOR;
vec4 INSTANCE_COLOR;
mat4 MODEL_MATRIX;
vec3 WORLD_POSITION;
vec3 LOCAL_POSITION;
vec3 VIEW;
vec4 FRAGCOORD;
vec2 SCREEN_UV;
bool FRONT_FACING;
vec3 ALBEDO;
float ALPHA;
vec3 EMISSION;
float ROUGHNESS;
float METALLIC;
bool UNSHADED;

#ifdef VERTEX_STAGE
// Fragment-only built-ins become harmless in the vertex stage, where fragment() is
// compiled but never called.
#define dFdx(x) ((x) * 0.0)
#define dFdy(x) ((x) * 0.0)
#define fwidth(x) ((x) * 0.0)
#define discard
#endif
