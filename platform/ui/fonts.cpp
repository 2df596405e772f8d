// fonts.cpp: the faces of fonts.h and the fontconfig rule that picks Liberation 2.
#include "platform/ui/fonts.h"

#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <future>
#include <set>
#include <string>

namespace {

constexpr const char *uiFamilies[] = {"Liberation Sans", "Liberation Serif"};
// Liberation's 2.x releases (fonts-liberation2); 1.x has other outlines and hinting.
constexpr int uiMajorVersion = 2;

// The fontversion values (16.16 fixed point) of every face of the family that fontconfig knows.
std::set<int> familyVersions(FcConfig *config, const char *family)
{
    std::set<int> versions;
    FcPattern *pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet *objects = FcObjectSetBuild(FC_FONTVERSION, nullptr);
    FcFontSet *fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        int version = 0;
        if (FcPatternGetInteger(fonts->fonts[i], FC_FONTVERSION, 0, &version) == FcResultMatch)
            versions.insert(version);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return versions;
}

// Where the machine has Liberation 2 beside another release of the same family names (the
// fonts-liberation 1.x package often stands beside fonts-liberation2), Qt's font database takes
// either, and the layout changes with it. fontconfig's own way to hide a font from every
// program of a configuration is <rejectfont>: this makes the current configuration the
// machine's own plus a rejection of every other release of the two families, before Qt reads
// it. Without a 2.x face, or without another release, the machine's configuration stays.
void preferLiberation2()
{
    FcInit();
    std::string rejected;
    for (const char *family : uiFamilies) {
        const std::set<int> versions = familyVersions(nullptr, family);
        int newest = -1;
        for (int version : versions)
            if (version >> 16 == uiMajorVersion)
                newest = version;
        if (newest < 0)
            continue;
        for (int version : versions)
            if (version != newest)
                rejected += std::string("<pattern><patelt name=\"family\"><string>") + family
                            + "</string></patelt><patelt name=\"fontversion\"><int>" + std::to_string(version)
                            + "</int></patelt></pattern>";
    }
    if (rejected.empty())
        return;
    const std::string rules = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>" + rejected
                              + "</rejectfont></selectfont></fontconfig>";
    FcConfig *config = FcInitLoadConfig();
    if (!config)
        return;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(rules.c_str()), FcTrue)
        && FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

// Waited for by the first uiFont, or at exit.
std::future<void> fontConfiguration;

} // namespace

void beginLoadingFontConfiguration()
{
    if (!fontConfiguration.valid())
        fontConfiguration = std::async(std::launch::async, preferLiberation2);
}

void awaitFontConfiguration()
{
    if (fontConfiguration.valid())
        fontConfiguration.wait();
}

QFont uiFont(int pixelSize, bool bold, bool serif)
{
    awaitFontConfiguration();
    QFont font;
    if (serif) {
        font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        font.setStyleHint(QFont::Serif);
    } else {
        font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
