#pragma once

// Shared by the widget layer's tests: the application object with its message boxes
// answered by the test, and trees written and read as indented text.

#include <vcl/ComCtrls.hpp>
#include <vcl/Forms.hpp>

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <memory>

// A test with the global Application; every message box is recorded and answered with Answer.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TApplication> FApplication;
    QList<TMessageBoxRequest> Boxes;
    int Answer = mrOk;
};

// One line per node, two blanks per level; " *N" marks a node carrying N.
QString DumpTree(const TTreeNodes *items);
// Adds the nodes of an indented text (as DumpTree writes it) to items, inside one lock.
void BuildTree(TTreeNodes *items, const QString &text);
// The texts in GetNext order from the first node.
QStringList PreOrder(const TTreeNodes *items);
