// The uic header of the plug-in's execution form and the form's initial size.
#pragma once

#include "ui_AppSVFprogramexecform.h"

#define QV_PLD_LAYOUT_FORM_NAME "AppSVFprogramexecform"
inline constexpr int kPldLayoutFormWidth = 654;
inline constexpr int kPldLayoutFormHeight = 563;
