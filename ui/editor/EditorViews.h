#pragma once

// The views below the editor window's header, its footer, the new-version
// pop-up and the version check, as the window uses them.

#include "ui/editor/CorvexVersionChecker.h"
#include "ui/editor/FooterComponent.h"
#include "ui/editor/SlotViews.h"
#include "ui/editor/UpdatedVersionAvailableComponent.h"
