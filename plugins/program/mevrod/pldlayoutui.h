// The uic header of the plug-in's execution form and the form's initial size.
#pragma once

#include "ui_AppRXMprogramexecform.h"

#define QV_PLD_LAYOUT_FORM_NAME "AppRXMprogramexecform"
inline constexpr int kPldLayoutFormWidth = 632;
inline constexpr int kPldLayoutFormHeight = 554;
