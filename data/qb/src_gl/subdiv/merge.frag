// The shaded surface with the control cage glowing over it, the glow pulsing with time.
in vec2 v_TexCoord;

uniform sampler2D baseTexture;
uniform sampler2D subdivTexture;
uniform int animTime;

out vec4 fragColor;

void main()
{
    float pulse = 0.35 + 0.15 * sin(float(animTime) * 0.002);
    vec3 surface = texture(subdivTexture, v_TexCoord).rgb;
    vec3 cage = texture(baseTexture, v_TexCoord).rgb;
    fragColor = vec4(surface + cage * pulse, 1.0);
}
