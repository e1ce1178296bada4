// Marching cubes of one cell: the eight corner values of the level set at the iso-level give
// the case; the tables give the crossed edges and up to five triangles. Voxel coordinates
// map to the unit cube (uniformly, centred at 0.5), which the model matrix centres.
layout(points) in;
layout(triangle_strip, max_vertices = 15) out;

in vec4 v_Voxel[];

uniform sampler3D volumeTex;
uniform isampler2D cubeFlagsTex;
uniform isampler2D triTableTex;
uniform mat4 u_MVMat;
uniform mat4 u_MVPMat;
uniform float isolevel;
uniform float volumeW;
uniform float volumeH;
uniform float volumeD;

out vec3 g_Normal;
out vec3 g_Position;

const ivec3 kCorner[8] = ivec3[8](ivec3(0, 0, 0), ivec3(1, 0, 0), ivec3(1, 1, 0), ivec3(0, 1, 0),
                                  ivec3(0, 0, 1), ivec3(1, 0, 1), ivec3(1, 1, 1), ivec3(0, 1, 1));
const ivec2 kEdge[12] = ivec2[12](ivec2(0, 1), ivec2(1, 2), ivec2(2, 3), ivec2(3, 0), ivec2(4, 5), ivec2(5, 6),
                                  ivec2(6, 7), ivec2(7, 4), ivec2(0, 4), ivec2(1, 5), ivec2(2, 6), ivec2(3, 7));

vec3 dims() { return vec3(volumeW, volumeH, volumeD); }

float levelAt(vec3 voxel)
{
    return texture(volumeTex, (voxel + 0.5) / dims()).r;
}

// Outward: the level set grows away from the inside.
vec3 gradientAt(vec3 voxel)
{
    vec3 g = vec3(levelAt(voxel + vec3(1, 0, 0)) - levelAt(voxel - vec3(1, 0, 0)),
                  levelAt(voxel + vec3(0, 1, 0)) - levelAt(voxel - vec3(0, 1, 0)),
                  levelAt(voxel + vec3(0, 0, 1)) - levelAt(voxel - vec3(0, 0, 1)));
    float l = length(g);
    return l > 1e-6 ? g / l : vec3(0.0, 0.0, 1.0);
}

vec3 unitCube(vec3 voxel)
{
    float extent = max(volumeW, max(volumeH, volumeD));
    return (voxel - 0.5 * (dims() - 1.0)) / extent + 0.5;
}

void main()
{
    ivec3 cell = ivec3(v_Voxel[0].xyz);
    if (cell.x >= int(volumeW) - 1 || cell.y >= int(volumeH) - 1 || cell.z >= int(volumeD) - 1) return;

    float value[8];
    int cubeCase = 0;
    for (int i = 0; i < 8; ++i) {
        value[i] = texelFetch(volumeTex, cell + kCorner[i], 0).r;
        if (value[i] < isolevel) cubeCase |= 1 << i;
    }
    int edges = texelFetch(cubeFlagsTex, ivec2(cubeCase, 0), 0).r;
    if (edges == 0) return;

    vec3 point[12];
    for (int e = 0; e < 12; ++e) {
        if ((edges & (1 << e)) == 0) continue;
        int a = kEdge[e].x, b = kEdge[e].y;
        float t = clamp((isolevel - value[a]) / (value[b] - value[a]), 0.0, 1.0);
        point[e] = vec3(cell) + mix(vec3(kCorner[a]), vec3(kCorner[b]), t);
    }
    for (int i = 0; i < 15; i += 3) {
        int e0 = texelFetch(triTableTex, ivec2(i, cubeCase), 0).r;
        if (e0 < 0) break;
        int e[3] = int[3](e0, texelFetch(triTableTex, ivec2(i + 1, cubeCase), 0).r,
                          texelFetch(triTableTex, ivec2(i + 2, cubeCase), 0).r);
        for (int k = 0; k < 3; ++k) {
            vec3 p = unitCube(point[e[k]]);
            g_Normal = normalize(mat3(u_MVMat) * gradientAt(point[e[k]]));
            g_Position = p;
            gl_Position = u_MVPMat * vec4(p, 1.0);
            EmitVertex();
        }
        EndPrimitive();
    }
}
