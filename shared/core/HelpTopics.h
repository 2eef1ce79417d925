#pragma once
// The context-help topics 1..72: the help window's title for each topic and the topic's text
// (its heading, an empty line, then paragraphs separated by empty lines).
#include <QString>

namespace nox {

inline constexpr int HelpTopicCount = 72;

// The window title of a topic ("" outside 1..72).
QString HelpTopicTitle(int topic);
// The heading, e.g. "'Bye' Button:" ("" outside 1..72).
QString HelpTopicHeading(int topic);
// The whole text: heading, empty line, paragraphs; lines end with "\n" ("" outside 1..72).
QString HelpTopicText(int topic);
// Whether the help window for the topic blocks the window that asked for it.
bool HelpTopicIsModal(int topic);

} // namespace nox
