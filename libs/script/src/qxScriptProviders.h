// The two value providers behind valueProvider::createFrom.
#pragma once
#include <memory>
#include "qxScript.h"

namespace qx::script {

// A quoted literal; the value is the text between the quotes.
class constantProvider : public valueProvider {
public:
    explicit constantProvider(const qx::string& value) : mValue(value) {}
    bool getValue(codecontext& context, qx::genericValue& value) const override;
    valueProvider* clone() const override { return new constantProvider(mValue); }
    const qx::string& value() const { return mValue; }
private:
    qx::string mValue;
};

// A nested statement, run for its value.
class statementProvider : public valueProvider {
public:
    explicit statementProvider(statement* stmt);
    ~statementProvider() override;
    bool getValue(codecontext& context, qx::genericValue& value) const override;
    valueProvider* clone() const override;
    const statement* nested() const { return mpStatement.get(); }
private:
    std::shared_ptr<statement> mpStatement;
};

} // namespace qx::script
