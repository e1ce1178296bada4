in vec2 v_TexCoord;

uniform sampler2D colorTexture;

out vec4 fragColor;

void main()
{
    fragColor = vec4(texture(colorTexture, v_TexCoord).rgb * 0.6, 1.0);
}
