/*
 * Searches the content that a dashboard card builds, so tests can check its lines without going
 * through widgets. Both `line` overloads go down into nested lines, while `kind`, `count` and
 * `rowTexts` look at the top level alone. The pointers handed back point into the content passed
 * in and last no longer than it does.
 */
#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"

#include <QLabel>

#include <QStringList>

#include <string>

namespace DeviceCardTest {

// A label's whole text, also while it is shortened to its room.
inline QString fullText(const QLabel& label)
{
    if (auto* elided = qobject_cast<const Sorrelby::ElidedLabel*>(&label))
        return elided->fullText();
    return label.text();
}

// The line whose text is `text`, nested lines included; null without one.
inline const Sorrelby::CardLine* line(const std::vector<Sorrelby::CardLine>& lines, const QString& text)
{
    // Depth first: a line is compared before the lines nested in it, so an outer match wins over
    // an inner one with the same text.
    for (const Sorrelby::CardLine& each : lines) {
        if (each.text == text)
            return &each;
        if (const Sorrelby::CardLine* inside = line(each.lines, text))
            return inside;
    }
    return nullptr;
}

inline const Sorrelby::CardLine* line(const Sorrelby::CardContent& content, const QString& text)
{
    return line(content.lines, text);
}

// The first line of this kind; null without one.
inline const Sorrelby::CardLine* kind(const Sorrelby::CardContent& content, Sorrelby::CardLine::Kind kind)
{
    for (const Sorrelby::CardLine& each : content.lines)
        if (each.kind == kind)
            return &each;
    return nullptr;
}

inline int count(const Sorrelby::CardContent& content, Sorrelby::CardLine::Kind kind)
{
    int found = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Sorrelby::CardLine& each : content.lines)
        found += each.kind == kind;
    return found;
}

inline std::vector<QString> rowTexts(const Sorrelby::CardContent& content)
{
    std::vector<QString> texts;
    for (const Sorrelby::CardLine& each : content.lines)
        if (each.kind == Sorrelby::CardLine::Kind::row)
            texts.push_back(each.text);
    return texts;
}

inline DeviceCore::DeviceInfo phone(const std::string& link = "USB", const std::string& deviceClass = "iPhone")
{
    DeviceCore::DeviceInfo info;
    info.udid = "00008120-0000000000000001";
    info.name = "Test Phone";
    // Keeps the product type in step with the class: "iPad" gives iPad13,1, and every other class,
    // unknown ones too, gives iPhone15,2.
    info.productType = deviceClass == "iPad" ? "iPad13,1" : "iPhone15,2";
    info.productVersion = "17.5";
    info.deviceClass = deviceClass;
    info.link = link;
    return info;
}

} // namespace DeviceCardTest
