// The pages' built-in pictures, brought into every program that links a page.
#include "foundation/builtin_resources.h"

GUI_BUILTIN_RESOURCES(page_images);
