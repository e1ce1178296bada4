/* Clearing hit records and making camera rays. */

/* Every hit record of the range to "no hit". */
KERNEL void clearHitRecords(GLOBAL RtHit* hits)
{
    hits[RT_RAY_INDEX()] = rtNoHit();
}

/* One ray per pixel of the 2-D range from the eye through the pixel's centre, blended from
 * the corner directions (y counts up from the bottom row); its value is the pixel index. */
KERNEL void generatePrimaryRays(GLOBAL const RtCamera* camera, GLOBAL int* rayValues, GLOBAL RtRay* rays)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int index = RT_RAY_INDEX();
    const float s = ((float)x + 0.5f) / (float)GLOBAL_SIZE(0);
    const float t = ((float)y + 0.5f) / (float)GLOBAL_SIZE(1);
    float d[3];
    for (int a = 0; a < 3; ++a) {
        const float bottom = camera->bottomLeft[a] + s * (camera->bottomRight[a] - camera->bottomLeft[a]);
        const float top = camera->topLeft[a] + s * (camera->topRight[a] - camera->topLeft[a]);
        d[a] = bottom + t * (top - bottom);
    }
    const float inv = RSQRT(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    RtRay r;
    r.ox = camera->eye[0];
    r.oy = camera->eye[1];
    r.oz = camera->eye[2];
    r.tmin = 0.0f;
    r.dx = d[0] * inv;
    r.dy = d[1] * inv;
    r.dz = d[2] * inv;
    r.tmax = RT_NO_HIT_T;
    rays[index] = r;
    rayValues[index] = index;
}
