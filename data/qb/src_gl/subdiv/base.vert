// Control cage: each vertex skinned by its four bones.
in vec4 a_Position;
in vec2 a_TexCoord;
in vec4 a_BoneIndices;
in vec4 a_BoneWeight;

uniform mat4 projMat;
uniform mat4 viewMat;
uniform mat4 boneMat[32];

out vec2 v_TexCoord;

void main()
{
    mat4 skin = boneMat[int(a_BoneIndices.x)] * a_BoneWeight.x + boneMat[int(a_BoneIndices.y)] * a_BoneWeight.y +
                boneMat[int(a_BoneIndices.z)] * a_BoneWeight.z + boneMat[int(a_BoneIndices.w)] * a_BoneWeight.w;
    v_TexCoord = a_TexCoord;
    gl_Position = projMat * viewMat * (skin * vec4(a_Position.xyz, 1.0));
}
