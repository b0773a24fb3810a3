#pragma once

#include "core/Singleton.h"
#include "ui/controls/CorvexLookAndFeel.h"

/** The common base of the sharing pop-ups' look-and-feels: the product
    look-and-feel as it is. */
class LumivexLookAndFeelImpl : public CorvexLookAndFeelImpl
{
};

/** The look-and-feel of the alerts, questions, dialogs and progress windows
    of the sharing flows: an instance of its own, apart from the editor's,
    that draws exactly as the product look-and-feel. One per process, built
    on the first request from any thread and kept until the process ends. */
class PopupAlertsLookAndFeel : public LumivexLookAndFeelImpl, public Ferrox::Singleton<PopupAlertsLookAndFeel>
{
public:
    static PopupAlertsLookAndFeel& getInstance() { return Ferrox::Singleton<PopupAlertsLookAndFeel>::getInstance(); }

    PopupAlertsLookAndFeel (const PopupAlertsLookAndFeel&) = delete;
    PopupAlertsLookAndFeel& operator= (const PopupAlertsLookAndFeel&) = delete;

private:
    friend class Ferrox::Singleton<PopupAlertsLookAndFeel>;
    PopupAlertsLookAndFeel() = default;
};
