// Operations the constructor and the layout call that the views and panels they serve complete:
// each keeps its final name and does nothing yet.
#include "gui/editor/VelmoraEditor.h"
