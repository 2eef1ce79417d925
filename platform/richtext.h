#pragma once
// The rich-text box of the chat panes and editors: a QTextEdit with the properties the program is
// written against. Text and positions are counted as the old box counted them, with every line
// end as the two characters CR LF. Rich text goes in and out only as our own RTF (platform/core/
// rtf.h) or as plain text, never as Qt's HTML, also through the clipboard and drag and drop.
#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>
#include <functional>
#include <optional>

#include "platform/core/rtf.h"

class QMimeData;

namespace nox {

// Paragraph alignment, numbered as the old box numbered it.
enum class RichAlignment { Left = 0, Right = 1, Center = 2 };

class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget *parent = nullptr);

    // Called first by every text and selection property below, so that an owner that gathers
    // appended text for one insertion per repaint puts it in before anybody reads or moves.
    void setBeforeAccess(std::function<void()> hook) { m_beforeAccess = std::move(hook); }

    // The whole text, line ends as CR LF. Setting it replaces everything; the new text takes the
    // current typing format and the caret goes to the start.
    QString Text() const;
    void setText(const QString &text);

    // The selection, counted in characters of Text() (a line end counts two). A position inside a
    // CR LF pair counts as the position before the pair.
    int SelStart() const;
    void setSelStart(int start);        // collapses the selection there
    int SelLength() const;
    void setSelLength(int length);      // extends from SelStart
    QString SelText() const;
    void setSelText(const QString &text); // replaces the selection with plain text

    // RTF of the selection / the whole text; setting replaces the selection / the whole text.
    // Text that is not RTF is inserted as plain text.
    QString SelRTF() const;
    void setSelRTF(const QString &rtf);
    QString TextRTF() const;
    void setTextRTF(const QString &rtf);

    // Formatting of the selection; std::nullopt means mixed. With nothing selected they give and
    // set the typing format.
    std::optional<QString> SelFontName() const;
    void setSelFontName(const QString &name);
    std::optional<double> SelFontSize() const;  // points
    void setSelFontSize(double points);
    std::optional<bool> SelBold() const;
    void setSelBold(bool on);
    std::optional<bool> SelItalic() const;
    void setSelItalic(bool on);
    std::optional<bool> SelUnderline() const;
    void setSelUnderline(bool on);
    std::optional<bool> SelStrikeThru() const;
    void setSelStrikeThru(bool on);
    std::optional<QColor> SelColor() const;     // automatic colour reads as the box's text colour
    void setSelColor(const QColor &color);

    // Paragraph formatting of the paragraphs the selection touches.
    std::optional<RichAlignment> SelAlignment() const;
    void setSelAlignment(RichAlignment alignment);
    std::optional<int> SelIndent() const;       // twips
    void setSelIndent(int twips);

    // Wrap width measured from the left edge, in twips; 0 wraps at the box's width.
    int RightMargin() const { return m_rightMargin; }
    void setRightMargin(int twips);

    // Model conversions, for callers that want the formatting without RTF text.
    rtf::Document documentRange(int docStart, int docEnd) const;
    void insertDocument(const rtf::Document &doc, bool applyParagraphFormats = true);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    int toExternal(int docPos) const;
    int toDocument(int external) const;
    void insertPlain(const QString &text);
    QList<QTextCharFormat> selectionFormats() const;
    rtf::CharFormat effective(const QTextCharFormat &f) const;
    // The selection's formats as they show (defaults filled in), one per differing run.
    QList<rtf::CharFormat> selectionEffectiveFormats() const;

    std::function<void()> m_beforeAccess;
    void beforeAccess() const
    {
        if (m_beforeAccess)
            m_beforeAccess();
    }
    int m_rightMargin = 0;
};

} // namespace nox
