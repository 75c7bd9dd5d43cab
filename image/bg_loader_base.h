// The part every picture loader shares: its reference count and the option
// text SetOption stores for the calls that follow.
#pragma once

#include <string>
#include <utility>

#include "image/bg_codec.h"
#include "kernel/unknown.h"

class KLibBgLoaderBase : public KLibCounted<IKBgLoader> {
public:
    HRESULT SetOption(std::string options) override {
        m_option = std::move(options);
        return S_OK;
    }

protected:
    const std::string& Option() const { return m_option; }

private:
    std::string m_option;
};
