// Helpers shared by the kernel tests: counted objects that log their end,
// factories, and a fixture that gives each test a fresh interface manager.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kernel/factory.h"
#include "kernel/interface_mng.h"
#include "kernel/unknown.h"
#include "platform/message_boxes/message_box.h"

struct IKTestObject : IUnknown {
    virtual int Value() = 0;
};

// Appends its value to a log when it is destroyed.
template <class I = IKTestObject>
class LoggedObject final : public KLibCounted<I> {
public:
    LoggedObject() : LoggedObject(0) {}
    explicit LoggedObject(int value, std::vector<int>* goneLog = nullptr) : m_value(value), m_goneLog(goneLog) {}
    ~LoggedObject() override {
        if (m_goneLog) m_goneLog->push_back(m_value);
    }
    int Value() override { return m_value; }

private:
    int m_value;
    std::vector<int>* m_goneLog;
};

using TestObject = LoggedObject<IKTestObject>;

// Makes LoggedObject<I>s carrying its value; counts what it made.
template <class I = IKTestObject>
class ValueFactoryOf final : public KLibCounted<IKFactory> {
public:
    explicit ValueFactoryOf(int value, std::vector<int>* goneLog = nullptr) : m_value(value), m_goneLog(goneLog) {}
    IUnknown* Create() override {
        ++created;
        return static_cast<I*>(new LoggedObject<I>(m_value, m_goneLog));
    }
    IUnknown* CreateAgain() override { return Create(); }
    int created = 0;

private:
    int m_value;
    std::vector<int>* m_goneLog;
};

using ValueFactory = ValueFactoryOf<>;

// A factory whose allocation always fails.
class NothingFactory final : public KLibCounted<IKFactory> {
public:
    IUnknown* Create() override { return nullptr; }
    IUnknown* CreateAgain() override { return nullptr; }
};

// A fresh process-wide interface manager for each test, released after it.
class InterfaceMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ClearRecordedMessageBoxes();
        ASSERT_EQ(CreateInterfaceMng(), S_OK);
        mng = GetInterfaceMng();
    }
    void TearDown() override { ReleaseInterfaceMng(); }

    IKInterfaceMng* mng = nullptr;
    // Outlives the manager, so objects still published at the end may log.
    std::vector<int> gone;
};
