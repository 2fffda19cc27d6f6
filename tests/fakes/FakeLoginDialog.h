#pragma once

#include "supervision/OperatorLogin.h"

// A login dialog without a window: the test types into it and looks at its state.
class FakeLoginDialog final : public LoginDialog
{
public:
    void openDialog() override
    {
        if (!open)
            text.clear();
        open = true;
        ++opened;
    }
    bool isDialogOpen() const override { return open; }
    QString passwordText() const override { return text; }
    void selectPasswordText() override { ++selected; }
    void closeDialog() override
    {
        open = false;
        text.clear();
    }

    bool open = false;
    QString text;
    int opened = 0;
    int selected = 0;
};
