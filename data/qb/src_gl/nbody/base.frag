// A soft round sprite: the core into the first target, a wider glow into the second.
in vec2 spriteCoord;
in vec4 spriteColor;

uniform sampler2D colorTexture;

layout(location = 0) out vec4 coreColor;
layout(location = 1) out vec4 glowColor;

void main()
{
    float r2 = dot(spriteCoord, spriteCoord);
    if (r2 > 1.0) discard;
    // the sampler only keeps its binding; the sprite is procedural
    float keep = max(texture(colorTexture, vec2(0.5)).a, 1.0);
    float core = exp(-6.0 * r2) * keep;
    float glow = (1.0 - r2) * 0.35;
    coreColor = vec4(spriteColor.rgb * core, 1.0);
    glowColor = vec4(spriteColor.rgb * glow, 1.0);
}
