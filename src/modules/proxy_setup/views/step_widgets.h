#pragma once

// The three pages of the proxy setup wizard and the frame they share.

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace proxy_setup {

// A scrollable column: the step's title, its instruction, then the page's own content.
class BaseStepWidget : public QWidget {
    Q_OBJECT

public:
    explicit BaseStepWidget(int step_number, QWidget* parent = nullptr);

    int step_number() const { return _step_number; }
    virtual bool is_complete() const { return true; }

signals:
    // A live action of the page has begun; its *_completed signal tells its end.
    void action_started();

protected:
    // Builds the frame; each page calls it at the end of its own constructor, so that its
    // override of _add_custom_content is the one asked for the content.
    void _build_ui();
    virtual void _add_custom_content(QVBoxLayout* layout);
    QWidget* _make_info_row(const QString& label, const QString& value);

private:
    const int _step_number;
};

class Step1Widget : public BaseStepWidget {
    Q_OBJECT

public:
    explicit Step1Widget(QWidget* parent = nullptr);

protected:
    void _add_custom_content(QVBoxLayout* layout) override;
};

class Step2Widget : public BaseStepWidget {
    Q_OBJECT

public:
    explicit Step2Widget(QWidget* parent = nullptr);

    bool is_complete() const override { return _apply_result.has_value(); }
    bool get_apply_result() const { return _apply_result.value_or(false); }

signals:
    void apply_completed(bool success);

protected:
    void _add_custom_content(QVBoxLayout* layout) override;

private:
    void _run_apply();
    void _show_apply_result(bool success);

    std::optional<bool> _apply_result;
    QPushButton* _apply_btn = nullptr;
    QLabel* _result_label = nullptr;
};

class Step3Widget : public BaseStepWidget {
    Q_OBJECT

public:
    explicit Step3Widget(QWidget* parent = nullptr);

    bool is_complete() const override { return _verify_result.has_value(); }
    bool get_verify_result() const { return _verify_result.value_or(false); }

signals:
    void verify_completed(bool correct);

protected:
    void _add_custom_content(QVBoxLayout* layout) override;

private:
    struct Verification {
        bool correct = false;
        QString current;
    };

    void _run_verify();
    void _show_verification(const Verification& verification);

    std::optional<bool> _verify_result;
    QPushButton* _verify_btn = nullptr;
    QLabel* _result_label = nullptr;
    QLabel* _detail_label = nullptr;
};

// Position in the wizard: 1..total_steps.
class StepController {
public:
    explicit StepController(int total_steps);

    bool can_go_back() const { return current_step > 1; }
    bool can_proceed_to_next() const { return current_step < total_steps; }
    bool next_step();
    bool previous_step();
    std::pair<int, int> get_progress() const { return {current_step, total_steps}; }

    int current_step = 1;
    const int total_steps;
};

// Style of the result boxes of the apply and verify pages.
QString result_style(bool success);

}  // namespace proxy_setup
