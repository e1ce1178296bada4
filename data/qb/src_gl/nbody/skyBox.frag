// The sky cross texel, into both targets.
in vec2 skyCoord;

uniform sampler2D colorTexture;

layout(location = 0) out vec4 skyColor;
layout(location = 1) out vec4 skyGlow;

void main()
{
    vec3 c = texture(colorTexture, skyCoord).rgb;
    skyColor = vec4(c, 1.0);
    skyGlow = vec4(c * 0.25, 1.0);
}
