// Control cage lines, tinted by the albedo.
in vec2 v_TexCoord;

uniform sampler2D colorTexture;

out vec4 fragColor;

void main()
{
    fragColor = vec4(mix(vec3(0.2, 0.9, 1.0), texture(colorTexture, v_TexCoord).rgb, 0.3), 1.0);
}
