#pragma once

// The wizard's pages: a common scrollable frame (title, illustration, instruction) and each
// step's own content.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class Card;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace network_troubleshoot {

class BaseStepWidget : public QWidget {
    Q_OBJECT

public:
    // The wizard may finish on this page.
    virtual bool is_complete() const;

    int step_number() const { return _step_number; }
    QLabel* image_label() const { return _image_label; }

signals:
    // A live action of the page has begun; its *_completed signal tells its end.
    void action_started();

protected:
    // The frame is built by _build_ui(), which each concrete page calls at the end of its own
    // constructor so that its _add_custom_content() override takes part.
    BaseStepWidget(int step_number, QWidget* parent);

    void _build_ui();
    virtual void _add_custom_content(QVBoxLayout* layout);
    QCheckBox* _make_checkbox(const QString& text) const;
    Card* _make_checklist_card(const QString& label, const QStringList& items) const;

private:
    void _load_image();
    void _describe_image();

    int _step_number;
    QLabel* _image_label = nullptr;
};

class Step1Widget final : public BaseStepWidget {
    Q_OBJECT

public:
    explicit Step1Widget(QWidget* parent = nullptr);

protected:
    void _add_custom_content(QVBoxLayout* layout) override;
};

class Step2Widget final : public BaseStepWidget {
    Q_OBJECT

public:
    explicit Step2Widget(QWidget* parent = nullptr);

protected:
    void _add_custom_content(QVBoxLayout* layout) override;
};

class Step3Widget final : public BaseStepWidget {
    Q_OBJECT

public:
    explicit Step3Widget(QWidget* parent = nullptr);
    ~Step3Widget() override;

    bool is_complete() const override;
    // The last outcome; false when no test has run.
    bool get_test_result() const;

    QPushButton* test_button() const { return _test_btn; }
    QLabel* result_label() const { return _result_label; }

signals:
    void test_completed(bool online);

protected:
    void _add_custom_content(QVBoxLayout* layout) override;

private:
    void _run_test();
    void _show_test_result(bool online);

    std::optional<bool> _test_result;
    // Set when the page goes, so that a test still pinging stops instead of running on unseen.
    std::shared_ptr<std::atomic<bool>> _page_gone = std::make_shared<std::atomic<bool>>(false);
    QPushButton* _test_btn = nullptr;
    QLabel* _result_label = nullptr;
};

}  // namespace network_troubleshoot
