// Upward inside platform/: the foundation knows no view.
#include "platform/ui/View.h"
