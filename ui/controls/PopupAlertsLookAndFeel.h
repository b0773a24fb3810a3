#pragma once

#include "core/Singleton.h"
#include "ui/controls/CorvexLookAndFeel.h"

/** The look-and-feel of the alerts and progress windows of the sharing flows:
    an instance of its own that draws exactly as the product look-and-feel.
    One per process, built on the first request from any thread. */
class PopupAlertsLookAndFeel : public CorvexLookAndFeelImpl, public Ferrox::Singleton<PopupAlertsLookAndFeel>
{
public:
    static PopupAlertsLookAndFeel& getInstance() { return Ferrox::Singleton<PopupAlertsLookAndFeel>::getInstance(); }

private:
    friend class Ferrox::Singleton<PopupAlertsLookAndFeel>;
    PopupAlertsLookAndFeel() = default;
};
