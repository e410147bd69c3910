#pragma once

// Which update kinds this release offers the database and which it ticks: decided from the
// configuration loaded at login and the database's current version. The update page shows
// it; the command-line tools report it.

#include "platform/xml/Xml.h"
#include "update/run/RunContext.h"

#include <string>

namespace update::run {

// Captions of the three kinds on the update page, in their order.
inline constexpr const char* kDatabaseCaption = "Обновление базы данных";
inline constexpr const char* kTransferCaption = "Перенос групп справочников";
inline constexpr const char* kSettingsCaption = "Обновление настроек ПЛЕКСАР";

// One kind: offered (enabled), ticked, and why it is not offered (empty when it is). The
// reason is the text the page appends to the kind's caption in parentheses.
struct KindPlan {
    bool enabled = true;
    bool checked = false;
    std::string reason;
};

struct UpdatePlan {
    KindPlan database; // cbUpdateDB
    KindPlan transfer; // cbUpdateXML
    KindPlan settings; // cbUpdateConf
    // bbExecute: the database or the settings update is offered; the transfer alone does
    // not start a run.
    bool executeEnabled = false;
};

// The work element of updcfg.xml: the first child of that name of ROOT, or none (also when no
// document is loaded or its top-level element is not ROOT).
platform::xml::Element configElement(const RunContext& context, const char* name);

// The plan for the state that the latest login loaded.
UpdatePlan planUpdate(const RunContext& context);

// The caption with a reason appended: "caption (reason)"; the caption alone for no reason.
std::string captionWithReason(const std::string& caption, const std::string& reason);

} // namespace update::run
