/* Records of ray casting, shared by every ray-casting program (after the kernel dialect).
 *
 * Ray (32 bytes): origin x, y, z, tmin; direction x, y, z, tmax. Hits are searched for at
 * tmin < t < tmax, t in units of the direction's length.
 * Ray value (4 bytes): an int; a negative value skips the ray (its hit stays cleared).
 * Hit (16 bytes): t, u, v (barycentric weights of the second and third corner), triangle
 * id; cleared to t = RT_NO_HIT_T, id = -1.
 * Camera (80 bytes): eye, then the corner directions bottom-left, bottom-right, top-left,
 * top-right.
 * Triangles: 12 floats each: the plane (n, -n.p0), then the edge planes U and V, which are
 * 0 on the edges p2-p0 and p0-p1 and 1 at p1 and p2.
 * kd-tree node (8 bytes): split position, then a word: bits 0-1 the axis (3: a leaf), bits
 * 2-31 the left child (the right one follows it) or the leaf number. */
#ifndef RT_TYPES_CL
#define RT_TYPES_CL

#define RT_NO_HIT_T 3.4028235e38f
/* more rope steps than any sound tree needs; ends a walk that would not */
#define RT_MAX_STEPS 65536

typedef struct {
    float ox, oy, oz, tmin;
    float dx, dy, dz, tmax;
} RtRay;

typedef struct {
    float t, u, v;
    int triangle;
} RtHit;

typedef struct {
    float eye[4];
    float bottomLeft[4];
    float bottomRight[4];
    float topLeft[4];
    float topRight[4];
} RtCamera;

typedef struct {
    float split;
    unsigned int word;
} RtKdNode;

typedef struct {
    float min[4];
    float max[4];
} RtBox;

/* one texture of a mesh texture record */
typedef struct {
    int texelOffset, width, height, present;
} RtTextureSlot;

typedef struct {
    RtTextureSlot diffuse, mask, unused, normal;
} RtMeshTextures;

/* the ray index of a work item in a 1-D or 2-D range */
#define RT_RAY_INDEX() (GLOBAL_ID(1) * GLOBAL_SIZE(0) + GLOBAL_ID(0))

DEVICE_FN RtHit rtNoHit(void)
{
    RtHit h;
    h.t = RT_NO_HIT_T;
    h.u = 0.0f;
    h.v = 0.0f;
    h.triangle = -1;
    return h;
}

#endif
