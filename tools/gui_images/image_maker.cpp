// Draws one of the GUI's picture sets into a folder, at build time.
//   gui_image_maker <set> <output folder>
//     gui_images, menu_buttons, page_images or widget_images, with the resource file
//     "<set>.qrc" that lists the set's pictures
//   gui_image_maker test_pictures <output folder> <test list JSON>
//     the installation's pictures of every test of the list

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

#include "image_set.h"

namespace {

struct ResourceSet {
    const char* name;
    bool (*draw)(gui_images::ImageSet&);
};

const ResourceSet kResourceSets[] = {
    {"gui_images", gui_images::drawGuiImages},
    {"menu_buttons", gui_images::drawMenuButtons},
    {"page_images", gui_images::drawPageImages},
    {"widget_images", gui_images::drawWidgetImages},
};

int usage()
{
    std::fprintf(stderr,
                 "usage: gui_image_maker gui_images|menu_buttons|page_images|widget_images <output folder>\n"
                 "       gui_image_maker test_pictures <output folder> <test list JSON>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) return usage();
    const QString name = QString::fromLocal8Bit(argv[1]);
    gui_images::ImageSet set(QDir(QString::fromLocal8Bit(argv[2])), name);
    if (name == "test_pictures" && argc == 4)
        return gui_images::drawTestPictures(set, QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    for (const ResourceSet& resources : kResourceSets)
        if (std::strcmp(argv[1], resources.name) == 0 && argc == 3)
            return resources.draw(set) && set.writeList() ? 0 : 1;
    return usage();
}
