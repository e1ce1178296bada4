// Expands each body into a camera-facing square in eye space.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

in BodyData {
    vec4 color;
} body[];

uniform mat4 p;
uniform float factor;
uniform vec4 bhPosW;
uniform float bhPosZ;

out vec2 spriteCoord;
out vec4 spriteColor;

void main()
{
    vec4 eye = gl_in[0].gl_Position;
    // bodies close to the black hole glow brighter
    float near = 1.0 / (1.0 + 0.05 * length(eye.xyz - bhPosW.xyz));
    float size = 0.08 * factor;
    vec4 color = body[0].color * (0.12 + 0.5 * near) * factor;
    // and those behind it lose some of their light to it
    vec4 clip = p * eye;
    if (clip.z / clip.w > bhPosZ) color *= 1.0 - 0.3 * near;
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        spriteCoord = corners[i];
        spriteColor = color;
        gl_Position = p * (eye + vec4(corners[i] * size, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
