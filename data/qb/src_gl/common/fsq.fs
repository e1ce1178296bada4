// Full-screen quad: the source texture as it is.
uniform sampler2D srcTex;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
    fragColor = texture(srcTex, texCoord);
}
