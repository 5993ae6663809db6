#pragma once

// A test of the widget layer with its own global Application; every message box is recorded
// and answered by Messages.

#include "MessageBoxRecorder.hpp"
#include "TreeDump.hpp"

#include <vcl/ComCtrls.hpp>
#include <vcl/Forms.hpp>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <memory>

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TApplication> FApplication;
    std::unique_ptr<TMessageBoxRecorder> Messages;
};

// A test of a tree view in a window of its own, above a line edit.
class TreeWindowTest : public ApplicationTest {
protected:
    void TearDown() override;

    // Makes Window, not shown yet: Tree above Other, width by height.
    void MakeWindow(int width, int height);
    // Shows Window and waits until it is on the screen.
    ::testing::AssertionResult ShowWindow();
    // The tree's text drawn without antialiasing: every pixel of a glyph has the text colour.
    void UseAliasedFont();

    std::unique_ptr<QWidget> Window;
    TTreeView *Tree = nullptr;  // owned by Window
    QLineEdit *Other = nullptr; // owned by Window: somewhere else for the focus to go
};
