#pragma once

#include "platform/TrayIcon.h"

#include <QStringList>

// The icon as a flag, with every call recorded ("add", "remove").
class FakeTrayIcon final : public TrayIcon
{
public:
    void addIcon() override
    {
        shown = true;
        calls << QStringLiteral("add");
    }
    void removeIcon() override
    {
        shown = false;
        calls << QStringLiteral("remove");
    }

    bool shown = false;
    QStringList calls;
};
