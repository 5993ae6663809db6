#pragma once

// A test of the widget layer with its own global Application; every message box is recorded
// and answered by Messages.

#include "MessageBoxRecorder.hpp"
#include "TreeDump.hpp"

#include <vcl/Forms.hpp>

#include <gtest/gtest.h>

#include <memory>

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TApplication> FApplication;
    std::unique_ptr<TMessageBoxRecorder> Messages;
};
