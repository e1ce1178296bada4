// The pages' built-in pictures, brought into every program that links a page.
#include "presentation/builtin_resources.h"

GUI_BUILTIN_RESOURCES(page_images);
