/* Texel look-ups in the packed texture arrays: four-byte texels (r, g, b, 0), per mesh a
 * record of texture slots whose offsets count texels. */

/* The red channel (0..1) of a slot's texel at texture coordinates (u, v), repeating. */
DEVICE_FN float rtTexelRed(GLOBAL const unsigned int* texels, RtTextureSlot slot, float u, float v)
{
    const float fu = u - floor(u);
    const float fv = v - floor(v);
    int x = (int)(fu * (float)slot.width);
    int y = (int)(fv * (float)slot.height);
    x = x < slot.width ? x : slot.width - 1;
    y = y < slot.height ? y : slot.height - 1;
    const unsigned int texel = texels[slot.texelOffset + y * slot.width + x];
    return (float)(texel & 0xFFu) * (1.0f / 255.0f);
}

/* Whether the mask of the triangle's mesh makes the point (barycentric u, v) transparent:
 * its red channel below the threshold. Meshes without a mask are opaque. */
DEVICE_FN int rtMasked(int triangle, float u, float v, float threshold, GLOBAL const float* texCoords,
                       GLOBAL const int* triangleMeshIds, GLOBAL const RtMeshTextures* meshTextures,
                       GLOBAL const unsigned int* maskTexels)
{
    const RtTextureSlot mask = meshTextures[triangleMeshIds[triangle]].mask;
    if (!mask.present || mask.width <= 0 || mask.height <= 0) return 0;
    const int c = 6 * triangle;
    const float w = 1.0f - u - v;
    const float tu = w * texCoords[c] + u * texCoords[c + 2] + v * texCoords[c + 4];
    const float tv = w * texCoords[c + 1] + u * texCoords[c + 3] + v * texCoords[c + 5];
    return rtTexelRed(maskTexels, mask, tu, tv) < threshold;
}
