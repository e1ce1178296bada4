// One point per voxel: the cell whose lowest corner it is.
in vec4 a_Position;

out vec4 v_Voxel;

void main()
{
    v_Voxel = a_Position;
    gl_Position = a_Position;
}
