// Linked into the program itself, so that it carries the widgets' pictures before any page
// that shows the widgets is linked.
#include "foundation/builtin_resources.h"

GUI_BUILTIN_RESOURCES(widget_images);
