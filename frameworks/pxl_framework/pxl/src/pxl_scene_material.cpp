// Material files and setup files, texture lines and the image cache of the scene handler.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lx/strings.h"
#include "pxl/pxl_image2d.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl/pxl_texture.h"

namespace PXL {

namespace {

// Turns material text files into filled Material objects and keeps the textures and images they
// use in shared lists. ReadMaterial sets defaults, picks a file, reads the setup file beside it
// for versions below 8, and then reads the material's own lines. Both kinds of file pass their
// lines through ReadLine, which logs any exception, so a bad line costs only itself. Texture lines
// from either file end in ReadMaterialTexture, where the first texture set in a slot stays, so the
// setup file takes precedence.
constexpr const char* kMissingMaterial = "materials/missing_mat";
constexpr const char* kSetupExtension = ".cfg";
// Slot, file, u scale, v scale, u repeat and v repeat; words after these are options.
constexpr std::size_t kTextureLineWords = 6;

using Words = std::vector<std::string>;

// The carriage return counts as space, so files with CRLF line ends leave no trace in the last
// word.
bool IsWordSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Runs of space yield no empty words, and a blank line yields none at all. Quotes have no special
// meaning, so a quoted text with a space in it is split too.
Words SplitWords(const std::string& line)
{
    Words words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsWordSpace(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsWordSpace(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The lines of a file held in memory, without their line feed.
std::vector<std::string> Lines(File& file)
{
    std::vector<std::string> lines;
    const char* text = file.GetBuffer();
    const int length = file.GetLength();
    // An unopened or empty file simply has no lines.
    if (!text || length <= 0) return lines;
    const char* end = text + length;
    while (text < end) {
        const char* eol = std::find(text, end, '\n');
        lines.emplace_back(text, eol);
        // A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines.
        text = eol == end ? end : eol + 1;
    }
    return lines;
}

// The line as a message shows it: without its carriage return.
std::string Shown(const std::string& line)
{
    std::string shown = line;
    while (!shown.empty() && shown.back() == '\r') shown.pop_back();
    return shown;
}

float Float(const std::string& word) { return static_cast<float>(lx::atof(lx::substring(word))); }
// Only the exact word "0" is false; "00" and "false" are both true.
bool Word(const std::string& word) { return word != "0"; }

// A switch given as a number: true unless the word reads as a number equal to 0, so a
// word that is no number at all counts as true.
bool NonZeroNumber(const std::string& word)
{
    const char* p = word.c_str();
    const char* end = p + word.size();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (p < end && *p == '+') ++p;
    double value = 0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    // Only the leading number counts: "0.0" and "0abc" are false, "0.5" is true, and "abc" fails
    // to parse and is true.
    return result.ec != std::errc() || value != 0;
}

std::string Lower(std::string word)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char outside
    // ASCII may have.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// Runs one line; a failure is logged against the file and reading goes on.
template <class Body>
void ReadLine(const std::string& fileName, const std::string& line, Body body)
{
    // Handlers report trouble by throwing. That includes words.at(1), which throws when a key has
    // no value, so they need no check of their own.
    try {
        body();
    } catch (const IOException& e) {
        if (g_os) g_os->Log("Error in material %s in line: %s\n%s", fileName.c_str(), Shown(line).c_str(), e.what());
    } catch (const std::exception& e) {
        if (g_os) g_os->Log("Error in material %s in line: %s\n%s", fileName.c_str(), Shown(line).c_str(), e.what());
    } catch (...) {
        if (g_os) g_os->Log("Error in material %s can not parse line: %s", fileName.c_str(), Shown(line).c_str());
    }
}

// An old define that stands for a material flag. It still goes into the define set; the flag is
// switched on in addition.
struct DeprecatedDefine {
    const char* define;
    bool Material::*flag;
    const char* replacement;
    // When set, the flag is raised only while tessellation is enabled.
    bool needsTessellation;
};
const DeprecatedDefine kDeprecatedDefines[] = {
    {"HAS_CAR_AO", &Material::m_has_car_ao, "has_car_ao", false},
    {"HAS_CAR_PAINT", &Material::m_is_car_paint, "is_car_paint", false},
    {"IS_CAR", &Material::m_use_world_ao, "use_world_ao", false},
    {"IS_BILLBOARD", &Material::m_billboard, "billboard", false},
    {"USE_TESSELLATION", &Material::m_tessellated, "tesselated", true},
};

// Integer switches of the setup file: value != 0.
struct IntegerSwitch {
    const char* key;
    bool Material::*flag;
};
// Read with atoi, so a word such as "yes" becomes 0 and switches off.
const IntegerSwitch kIntegerSwitches[] = {
    {"shadow_caster", &Material::m_shadow_caster}, {"reflection_caster", &Material::m_reflection_caster},
    {"shadow_only", &Material::m_shadow_only},     {"billboard", &Material::m_billboard},
    {"two_sided", &Material::m_two_sided},
};
// Word switches: value is not "0".
struct WordSwitch {
    const char* key;
    bool Material::*flag;
};
// Compared as text, so here "yes" switches on, unlike the integer switches.
const WordSwitch kWordSwitches[] = {
    {"is_car_paint", &Material::m_is_car_paint},
    {"use_world_ao", &Material::m_use_world_ao},
    {"has_car_ao", &Material::m_has_car_ao},
    {"is_occluder", &Material::m_is_occluder},
};
struct FloatField {
    const char* key;
    // A function and not a member pointer, because some targets are components of the Fresnel
    // vector, which a pointer to a Material member can't name.
    float* (*field)(Material&);
};
const FloatField kFloatFields[] = {
    {"translucent_lighting_strength", [](Material& m) { return &m.m_translucent_lighting_strength; }},
    {"diffuse_intensity", [](Material& m) { return &m.m_diffuse_intensity; }},
    {"specular_intensity", [](Material& m) { return &m.m_specular_intensity; }},
    {"reflect_intensity", [](Material& m) { return &m.m_reflect_intensity; }},
    {"specular_exponent", [](Material& m) { return &m.m_specular_exponent; }},
    {"fresnel_intensity", [](Material& m) { return &m.m_fresnel.x; }},
    {"fresnel_exponent", [](Material& m) { return &m.m_fresnel.y; }},
    {"fresnel_colorboost", [](Material& m) { return &m.m_fresnel.z; }},
    {"transparency", [](Material& m) { return &m.m_transparency; }},
};

}  // namespace

// False means that the name was refused or no file opened. The material is still usable then,
// since the defaults are set before anything can fail.
bool SceneHandler::ReadMaterial(Material* material, const std::string& name)
{
    material->InitDefaults();
    std::string fileName = "materials/" + name;
    if (!IsContainedRelativePath(fileName)) {
        // a name from the lists reads nothing outside the data folder, nor its parameter file
        if (g_os) g_os->Log("!!!error: material name leaves the data folder: %s", name.c_str());
        return false;
    }
    // The material folder comes first, then the engine's folder, then the replacement material, so
    // a project file hides an engine file of the same name.
    if (!File::Exists(fileName)) {
        fileName = "engine_materials/" + name;
        if (!File::Exists(fileName)) {
            if (g_os) g_os->Log("Material %s not found, replacing with missing_mat!\n", name.c_str());
            fileName = kMissingMaterial;
        }
    }
    AssetFile file(fileName, true);
    // Runs before the material's lines because its settings, such as aniso, influence how their
    // textures are loaded. From version 8 on no setup file is looked for, and hasSetup stays
    // false.
    const bool hasSetup = m_scene_version < 8 && ReadMaterialSetup(material, fileName);
    if (!file.Opened()) return false;

    for (const std::string& line : Lines(file)) {
        const Words words = SplitWords(line);
        if (words.empty()) continue;
        ReadLine(fileName, line, [&] {
            const std::string& key = words[0];
            if (key == "array") {
                if (!m_load_textures) return;
                std::string path;
                // The name of the first image is resolved and its ending cut off again. For "sky"
                // this gives the folder plus "sky_0001.pvr"; the new ending is as long as the old
                // one, so cutting the length of "_0001.png" leaves the folder plus "sky".
                ResolveTextureFile(words.at(1) + "_0001.png", GetImagesFolder(), path);
                path.erase(path.size() - std::strlen("_0001.png"));
                material->m_texture_array.reset(GetTextureFactory()->CreateAndSetup(TEXTURE_KIND_2D_ARRAY, path, 0).release());
            } else if (key == "emissive") {
                LoadTrack(material->m_emissive_track, words.at(1));
            } else if (key == "u_animation") {
                LoadTrack(material->m_u_animation_track, words.at(1));
            } else if (key == "v_animation") {
                LoadTrack(material->m_v_animation_track, words.at(1));
            } else if (key == "theora") {
                material->OnVideoClip(("videos/" + words.at(1)).c_str());
                m_video_materials.insert(material);
            } else if (ReadMaterialTexture(material, words) == TEXTURE_LINE_NOT_A_SLOT) {
                // Only an unknown key is an error here. A slot already filled or a texture that
                // can't be had passes quietly through this check.
                throw std::runtime_error("Parse error");
            }
        });
    }
    if (!hasSetup) {
        if ((m_scene_version == 6 || m_scene_version == 7) && g_os)
            g_os->Log("Warning! Can not find config file for material: %s", fileName.c_str());
        // Rules based on the name stand in for a setup file and come after the lines, so they act
        // on the material as read.
        ApplyMaterialNameRules(material);
    }
    file.Close();
    return true;
}

// The result tells whether a setup file exists, not whether its lines were valid. The extension is
// appended, so "materials/wall" has "materials/wall.cfg".
bool SceneHandler::ReadMaterialSetup(Material* material, const std::string& materialFile)
{
    const std::string setupName = materialFile + kSetupExtension;
    if (!File::Exists(setupName)) return false;
    AssetFile file(setupName, true);
    // Lives across the lines, so that one type can be accepted per file.
    bool typeAccepted = false;
    for (const std::string& line : Lines(file)) {
        const Words words = SplitWords(line);
        if (words.empty()) continue;
        ReadLine(setupName, line, [&] { ReadSetupLine(material, setupName, line, words, typeAccepted); });
    }
    return true;
}

// Tries the fixed keys, then the switch and number tables, and last the texture slots. A key that
// none of them knows throws, and ReadLine logs it.
void SceneHandler::ReadSetupLine(Material* material, const std::string& setupName, const std::string& line,
                                 const std::vector<std::string>& words, bool& typeAccepted)
{
    const std::string& key = words[0];
    Material& m = *material;
    if (key == "material_type") {
        const std::string& value = words.at(1);
        Material::MaterialType type;
        // After an accepted type any further type line throws, even with a valid name, so the
        // first valid one stays.
        if (typeAccepted || !Material::MaterialTypeFromName(value, type))
            throw std::runtime_error("Unknown material type: " + value);
        m.m_material_type = type;
        typeAccepted = true;
        return;
    }
    // A negative index means that the key names no shader, and the search goes on; the define sets
    // below work the same way.
    if (const int shader = Material::ShaderIndexFromName(key); shader >= 0) {
        m.m_shaders[shader] = words.at(1);
        return;
    }
    if (const int set = Material::DefineIndexFromName(key); set >= 0) {
        const std::string& value = words.at(1);
        // Three characters are the least: two quotes and one between them, so an empty pair is
        // refused. A define with a space was already split and fails at the closing quote.
        if (value.size() < 3 || value.front() != '"' || value.back() != '"')
            throw std::runtime_error("Invalid define list");
        const std::string define = value.substr(1, value.size() - 2);
        m.m_defines[set].insert(define);
        for (const DeprecatedDefine& d : kDeprecatedDefines) {
            if (define != d.define) continue;
            if (g_os)
                g_os->Log("!!!! WARNING: %s %s is DEPRECATED!. Use: %s [0|1] !!!!", setupName.c_str(),
                          Shown(line).c_str(), d.replacement);
            if (!d.needsTessellation || m_tessellation_enabled) m.*d.flag = true;
        }
        return;
    }
    if (key == "aniso") {
        // TextureFlags reads this when a colour texture is loaded, so it affects only texture
        // lines that come later.
        m.m_anisotropic = std::atoi(words.at(1).c_str()) != 0;
        return;
    }
    if (key == "has_emissive") {
        m.m_has_emissive = Word(words.at(1));
        return;
    }
    if (key == "disp_opacity_mode") {
        ApplyOpacityMode(m, words.at(1));
        return;
    }
    if (key == "tesselated") {
        // Without tessellation support enabled in the handler, the switch stays off whatever the
        // file says.
        m.m_tessellated = Word(words.at(1)) && m_tessellation_enabled;
        return;
    }
    if (key == "tessellation_scale") {
        m.m_tessellation_factors.y = Float(words.at(1));
        return;
    }
    if (key == "tessellation_bias") {
        m.m_tessellation_factors.z = Float(words.at(1));
        return;
    }
    if (key == "tessellation_max_distance") {
        const float distance = Float(words.at(1));
        // Zero would put the maximum at no distance at all, so it is replaced by a very large one.
        m.m_tessellation_factors.w = distance == 0 ? 1000000.0f : distance;
        return;
    }
    for (const IntegerSwitch& s : kIntegerSwitches)
        if (key == s.key) {
            m.*s.flag = std::atoi(words.at(1).c_str()) != 0;
            return;
        }
    for (const WordSwitch& s : kWordSwitches)
        if (key == s.key) {
            m.*s.flag = Word(words.at(1));
            return;
        }
    for (const FloatField& f : kFloatFields)
        if (key == f.key) {
            *f.field(m) = Float(words.at(1));
            return;
        }
    if (key == "is_transparent") {
        // Takes fractions into account: 0.5 counts as on, where atoi would have cut it to 0.
        m.m_is_transparent = NonZeroNumber(words.at(1));
        return;
    }
    if (key == "is_reflective") {
        m.m_is_reflective = NonZeroNumber(words.at(1));
        return;
    }
    if (ReadMaterialTexture(material, words) == TEXTURE_LINE_NOT_A_SLOT) throw std::runtime_error("Parse error");
}

// Accepts each mode as a word or as its digit. An unknown mode changes nothing and is no error.
void SceneHandler::ApplyOpacityMode(Material& m, const std::string& mode)
{
    if (mode == "alphatest" || mode == "1") {
        m.m_opacity_mode = Material::OPACITY_ALPHA_TEST;
    } else if (mode == "alphablend" || mode == "2") {
        // Blending also forces the glass type, over a type set by an earlier line.
        m.m_material_type = Material::TYPE_GLASS;
        m.m_opacity_mode = Material::OPACITY_ALPHA_BLEND;
        m.m_is_transparent = true;
    } else if (mode == "displacement_local" || mode == "3") {
        // With tessellation disabled the material keeps its former displacement mode; the absolute
        // mode below does the same.
        if (!m_tessellation_enabled) return;
        m.m_displacement_mode = Material::DISPLACEMENT_LOCAL;
        m.m_tessellated = true;
    } else if (mode == "displacement_bezier" || mode == "displacement_abs" || mode == "4") {
        if (!m_tessellation_enabled) return;
        m.m_displacement_mode = Material::DISPLACEMENT_ABSOLUTE;
        m.m_tessellated = true;
    }
}

// Works in layers: defaults from slot and version, then the options of the line, then the rules
// that options can't override.
std::uint32_t SceneHandler::TextureFlags(const Material& material, int slot, const std::vector<std::string>& words) const
{
    // Valid only with at least six words, which ReadMaterialTexture checks before it calls this.
    const Words options(words.begin() + kTextureLineWords, words.end());
    std::uint32_t flags = 0;
    // Slots up to the mask slot follow the handler's sRGB setting; slots after it start as linear.
    bool srgb = slot <= Material::SLOT_MASK && m_color_texture_is_srgb;
    if (material.m_anisotropic && slot == Material::SLOT_COLOR) flags |= TEXTURE_FLAG_ANISOTROPIC;
    // These versions start every slot as anisotropic and only emission as sRGB, replacing the
    // defaults above.
    if (m_scene_version == 8 || m_scene_version == 10) {
        flags |= TEXTURE_FLAG_ANISOTROPIC;
        srgb = slot == Material::SLOT_EMISSION;
    }
    // Options apply from left to right, so "srgb rgb" ends as linear. Case does not matter, and
    // unknown words are ignored.
    for (const std::string& word : options) {
        const std::string option = Lower(word);
        if (option == "srgb")
            srgb = true;
        else if (option == "rgb")
            srgb = false;
        else if (option == "nomips")
            flags |= TEXTURE_FLAG_NO_MIPS;
        else if (option == "aniso")
            flags |= TEXTURE_FLAG_ANISOTROPIC;
        else if (option == "noaniso")
            flags &= ~TEXTURE_FLAG_ANISOTROPIC;
    }
    if (srgb) flags |= TEXTURE_FLAG_SRGB;
    // One zero among the two repeat numbers is enough to clamp the texture; the material itself
    // keeps both directions apart.
    if (std::atoi(words[4].c_str()) == 0 || std::atoi(words[5].c_str()) == 0) flags |= TEXTURE_FLAG_CLAMP;
    // Comes last on purpose of order: in these versions even an explicit "aniso" option has no
    // effect.
    if (m_scene_version == 6 || m_scene_version == 7) flags &= ~TEXTURE_FLAG_ANISOTROPIC;
    return flags;
}

// Tells an unknown key, a slot already filled, a missing texture and success apart by its result,
// and throws only for a line that is too short.
SceneHandler::TextureLine SceneHandler::ReadMaterialTexture(Material* material, const std::vector<std::string>& words)
{
    int slot = 0;
    if (words.empty() || !Material::TextureSlotFromName(words[0], slot)) return TEXTURE_LINE_NOT_A_SLOT;
    // Tested before the word count, so a short line for a filled slot is passed over without an
    // error.
    if (material->m_textures[slot]) return TEXTURE_LINE_SLOT_KEPT;
    if (words.size() < kTextureLineWords) throw std::out_of_range("a texture line needs six words");
    const float uScale = Float(words[2]);
    const float vScale = Float(words[3]);
    const int uRepeat = std::atoi(words[4].c_str());
    const int vRepeat = std::atoi(words[5].c_str());
    std::string textureFile;
    ResolveTextureFile(words[1], GetImagesFolder(), textureFile);

    Texture* texture = nullptr;
    // Textures are shared by resolved file name alone, so a texture already in the list keeps the
    // flags of the line that loaded it.
    for (Texture* t : m_textures)
        if (t->m_name == textureFile) {
            texture = t;
            break;
        }
    // With loading switched off, a texture already in the list can still be used; only new ones
    // are not made.
    if (!texture && m_load_textures) {
        const std::uint32_t flags = TextureFlags(*material, slot, words);
        if (std::unique_ptr<Texture> made = GetTextureFactory()->CreateAndSetup(TEXTURE_KIND_2D, textureFile, flags)) {
            texture = made.release();
            m_textures.push_back(texture);
        } else if (g_os) {
            g_os->Log("Warning!: Can not read texture: %s", textureFile.c_str());
        }
    }
    // The slot, its repeat and its scale stay untouched, so a later line can still fill it.
    if (!texture) return TEXTURE_LINE_NO_TEXTURE;
    material->m_textures[slot] = texture;
    material->m_texture_repeat[slot] = {uRepeat != 0, vRepeat != 0};
    material->m_texture_uv_scales[slot].x = uScale;
    material->m_texture_uv_scales[slot].y = vScale;
    return TEXTURE_LINE_SET;
}

// Swaps the last three characters for "pvr", so "wall.png" becomes "wall.pvr" in the folder. The
// ending is not examined, names of up to three characters stay as they are, and the result is true
// without looking for the file.
bool SceneHandler::ResolveTextureFile(const std::string& name, const std::string& folder, std::string& out)
{
    out = folder + (name.size() > 3 ? name.substr(0, name.size() - 3) + "pvr" : name);
    return true;
}

// Returns a pointer to an entry of m_images, so the caller does not own it. The name "-" stands
// for no image.
Image2D* SceneHandler::ReadImage2D(const std::string& name)
{
    if (name == "-") return nullptr;
    const std::string file = GetImagesFolder() + name;
    for (Image2D* image : m_images)
        if (image->name == file) return image;
    auto image = std::make_unique<Image2D>();
    image->name = file;
    // A failed or skipped load still puts the image in the list under its name, so later calls get
    // that entry and do not try the file again.
    if (m_load_textures && !image->Load(file) && g_os) g_os->Log("!warning: cant read texture: %s", file.c_str());
    m_images.push_back(image.release());
    return m_images.back();
}

}  // namespace PXL
