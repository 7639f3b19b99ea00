#pragma once
#include <QDialog>
#include <QPixmap>

class QLabel;
class QLineEdit;

namespace tv {

// The data-file location dialog Frm_pathset. Choosing a file stores its folder and name in the
// settings and ends the program (the new file is used at the next start); "确定(&Y)" closes the
// dialog changing nothing; "关闭(&C)" ends the program. When start-up could not open the database,
// the dialog says why in one line.
class LocationDialog : public QDialog {
    Q_OBJECT
public:
    // Result of exec() when a file was chosen and stored.
    static constexpr int Chosen = 2;

    LocationDialog(const QString& path, const QString& data, const QString& reason = QString(),
                   QWidget* parent = nullptr);

    QString path() const { return m_path; }
    QString data() const { return m_data; }
    QString reason() const;

    // The file-open filter of the browse button.
    static QString fileFilter();

signals:
    // The operator chose a file or pressed "关闭(&C)": the program is to end.
    void programEndRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void browse();

    QString m_path;
    QString m_data;
    QLineEdit* m_text;
    QLabel* m_reason;
    QPixmap m_picture;
};

}  // namespace tv
