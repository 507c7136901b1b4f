// The start-up floor of the whole-generation benchmark: a program that only loads Qt's GUI library and
// makes one 1 x 1 QImage. Every program that holds pictures pays this much before it does anything.
#include <QImage>

int main()
{
    const QImage Image(1, 1, QImage::Format_RGB888);
    return Image.isNull() ? 1 : 0;
}
