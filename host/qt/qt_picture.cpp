// The frame's picture: the canvas's image, small as the machine made it, scaled into the frame
// widget. An OpenGL widget over the whole frame scales it on the graphics hardware; where no
// OpenGL context can be made (the offscreen platform, an X server without GLX) the frame widget
// paints it with QPainter. Whole factors are nearest-pixel in both, so they agree pixel for pixel.
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSurfaceFormat>
#include <cstdlib>
#include <functional>

#include "host/canvas/canvas.h"
#include "host/qt/qt_host.h"
#include "host/qt/qt_parts.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000;
constexpr const char* kSoftwareVariable = "VINTRA_SOFTWARE_SCALING";  // set: never OpenGL

std::function<void(const QImage&)> paintWatcher;
QImage shown;  // the canvas as the software paint and the watcher see it

// The canvas with its unused top byte made opaque, as QImage's RGB32 wants it.
const QImage& ShownCanvas() {
  int width = CanvasGetWidth(), height = CanvasGetHeight();
  if (shown.width() != width || shown.height() != height) shown = QImage(width, height, QImage::Format_RGB32);
  const uint32_t* pixels = CanvasGetPixels();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(shown.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = pixels[y * width + x] | kOpaque;
  }
  return shown;
}

void TellWatcher() {
  if (paintWatcher) paintWatcher(ShownCanvas());
}

// Once per process: whether a context can be made and used at all.
bool OpenGlAvailable() {
  static const bool available = [] {
    const char* software = std::getenv(kSoftwareVariable);
    if (software && *software) return false;
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    return surface.isValid() && context.makeCurrent(&surface);
  }();
  return available;
}

class GlPicture final : public QOpenGLWidget, protected QOpenGLFunctions {
 public:
  explicit GlPicture(QWidget* frame) : QOpenGLWidget(frame) {
    // Presenting never waits for the display's refresh: the machine runs on in the same thread.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    setFormat(format);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the frame widget takes the mouse and keys
    setFocusPolicy(Qt::NoFocus);
  }
  ~GlPicture() override {
    if (!context()) return;
    makeCurrent();
    blitter.destroy();
    if (texture) glDeleteTextures(1, &texture);
    doneCurrent();
  }

 protected:
  void initializeGL() override {
    initializeOpenGLFunctions();
    blitter.create();
    glGenTextures(1, &texture);
    textureWidth = textureHeight = 0;
  }

  void paintGL() override {
    QtNoteFramePaint();
    Upload();
    qreal ratio = devicePixelRatioF();
    QtPicturePlace place = QtGetPicturePlace();
    GLint filter = place.smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);  // the canvas's top byte is no alpha
    QRectF target(place.rect.x() * ratio, place.rect.y() * ratio, place.rect.width() * ratio,
                  place.rect.height() * ratio);
    QRect viewport(0, 0, int(width() * ratio), int(height() * ratio));
    blitter.bind();
    blitter.setRedBlueSwizzle(true);  // the canvas's bytes are blue, green, red
    blitter.blit(texture, QOpenGLTextureBlitter::targetTransform(target, viewport),
                 QOpenGLTextureBlitter::OriginTopLeft);
    blitter.release();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    TellWatcher();
  }

 private:
  // The one small image goes to the texture; the hardware does the scaling.
  void Upload() {
    int width = CanvasGetWidth(), height = CanvasGetHeight();
    glBindTexture(GL_TEXTURE_2D, texture);
    if (width != textureWidth || height != textureHeight) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, CanvasGetPixels());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      textureWidth = width;
      textureHeight = height;
      return;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, CanvasGetPixels());
  }

  QOpenGLTextureBlitter blitter;
  GLuint texture = 0;
  int textureWidth = 0, textureHeight = 0;
};

GlPicture* glPicture = nullptr;

}  // namespace

// ---- Within the Qt host ------------------------------------------------------------------

void QtPictureAttach(QWidget* frame) {
  if (glPicture || !OpenGlAvailable()) return;
  glPicture = new GlPicture(frame);
  glPicture->setGeometry(frame->rect());
  glPicture->show();
}

void QtPictureDetach() { glPicture = nullptr; }  // a child of the frame: deleted with it

void QtPictureFit(QWidget* frame) {
  if (glPicture) glPicture->setGeometry(frame->rect());
}

void QtPicturePaint(QWidget* frame) {
  if (glPicture) return;  // it covers the frame and paints itself
  QPainter painter(frame);
  QtPicturePlace place = QtGetPicturePlace();
  if (!place.rect.contains(frame->rect())) painter.fillRect(frame->rect(), Qt::black);  // a border around it
  painter.setRenderHint(QPainter::SmoothPixmapTransform, place.smooth);
  painter.drawImage(place.rect, ShownCanvas());
  if (paintWatcher) paintWatcher(shown);
}

void QtPictureUpdate() {
  if (glPicture) glPicture->update();
}

// A repaint of the OpenGL widget itself would only render into its framebuffer; the window's
// update request, handled at once, also puts that on the window.
bool QtPictureRepaint() {
  if (!glPicture) return false;
  glPicture->update();
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(glPicture->window(), &request);
  return true;
}

// ---- For tests and benchmarks ------------------------------------------------------------

bool QtHostPictureUsesOpenGl() { return glPicture != nullptr; }

void QtHostWatchPaints(std::function<void(const QImage& picture)> watcher) { paintWatcher = std::move(watcher); }
