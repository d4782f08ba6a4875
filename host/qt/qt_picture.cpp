// The frame's picture: the canvas's image, small as the machine made it, scaled into the frame
// widget. An OpenGL widget over the whole frame scales it on the graphics hardware; where there
// is none (no render node, no OpenGL context can be made, as on the offscreen platform and an X
// server without GLX, or the renderer is the processor itself, as Mesa's on Xvfb, which costs far
// more than QPainter) the frame widget paints it with QPainter. Whole factors are nearest-pixel
// in both, so they agree pixel for pixel.
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "host/canvas/canvas.h"
#include "host/qt/qt_host.h"
#include "host/qt/qt_parts.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000;
// "software": never OpenGL; "opengl": OpenGL wherever a context can be made, a renderer in
// software too; unset or else: OpenGL on graphics hardware.
constexpr const char* kScalingVariable = "VINTRA_SCALING";
constexpr const char* kRenderNodeFolder = "/dev/dri";
constexpr const char* kRenderNodePrefix = "renderD";
constexpr const char* kSoftwareRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"};

std::function<void(const QImage&)> paintWatcher;
QImage shown;  // the canvas as the software paint shows it

// `area` of the canvas (canvas coordinates, within it) into `shown`, its unused top byte made
// opaque as QImage's RGB32 wants it.
void ShowCanvas(const QRect& area) {
  int width = CanvasGetWidth(), height = CanvasGetHeight();
  if (shown.width() != width || shown.height() != height) shown = QImage(width, height, QImage::Format_RGB32);
  const uint32_t* pixels = CanvasGetPixels();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(shown.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) row[x] = pixels[y * width + x] | kOpaque;
  }
}

// The canvas pixels that `widgetArea` of the frame widget shows, for a picture at `picture`.
QRect CanvasArea(const QRect& widgetArea, const QRect& picture) {
  int width = CanvasGetWidth(), height = CanvasGetHeight();
  auto down = [](int offset, int size, int length) { return int(std::floor(double(offset) * length / size)); };
  auto up = [](int offset, int size, int length) { return int(std::ceil(double(offset) * length / size)); };
  QRect area(QPoint(down(widgetArea.left() - picture.left(), picture.width(), width),
                    down(widgetArea.top() - picture.top(), picture.height(), height)),
             QPoint(up(widgetArea.right() + 1 - picture.left(), picture.width(), width) - 1,
                    up(widgetArea.bottom() + 1 - picture.top(), picture.height(), height) - 1));
  return area & QRect(0, 0, width, height);
}

// The canvas as it is, without a copy: RGB32 reads the unused top byte as opaque.
void TellWatcher() {
  if (!paintWatcher) return;
  int width = CanvasGetWidth();
  paintWatcher(QImage(reinterpret_cast<const uchar*>(CanvasGetPixels()), width, CanvasGetHeight(),
                      width * int(sizeof(uint32_t)), QImage::Format_RGB32));
}

bool IsSoftwareRenderer(const char* renderer) {
  for (const char* software : kSoftwareRenderers)
    if (std::strstr(renderer, software)) return true;
  return false;
}

// A machine with graphics hardware has a render node for it; without one OpenGL is not even
// loaded (Mesa's renderer on the processor would be all there is).
bool HasRenderNode() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kRenderNodeFolder, error))
    if (entry.path().filename().string().starts_with(kRenderNodePrefix)) return true;
  return false;
}

// Once per process: whether a context can be made and used, and renders on the hardware.
bool OpenGlChosen() {
  static const bool chosen = [] {
    const char* variable = std::getenv(kScalingVariable);
    std::string scaling = variable ? variable : "";
    if (scaling == "software" || (scaling != "opengl" && !HasRenderNode())) return false;
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    bool hardware = renderer && !IsSoftwareRenderer(renderer);
    context.doneCurrent();
    return hardware || scaling == "opengl";
  }();
  return chosen;
}

class GlPicture final : public QOpenGLWidget, protected QOpenGLFunctions {
 public:
  explicit GlPicture(QWidget* frame) : QOpenGLWidget(frame) {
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

  // Not an uncovering: the frame widget under it is told of those, and the canvas keeps the picture.
  void paintGL() override {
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
  if (glPicture || !OpenGlChosen()) return;
  glPicture = new GlPicture(frame);
  glPicture->setGeometry(frame->rect());
  glPicture->show();
}

void QtPictureDetach() { glPicture = nullptr; }  // a child of the frame: deleted with it

void QtPictureFit(QWidget* frame) {
  if (glPicture) glPicture->setGeometry(frame->rect());
}

// Only what the paint covers is taken from the canvas and scaled (the painter clips to it), so
// that a small change costs little at any scale. Filling the screen is nearest-pixel here too:
// smoothing in software would cost many times more.
void QtPicturePaint(QWidget* frame, const QRect& widgetArea) {
  if (glPicture) return;  // it covers the frame and paints itself
  QPainter painter(frame);
  QtPicturePlace place = QtGetPicturePlace();
  if (!place.rect.contains(frame->rect())) painter.fillRect(frame->rect(), Qt::black);  // a border around it
  QRect area = CanvasArea(widgetArea, place.rect);
  if (!area.isEmpty()) ShowCanvas(area);
  painter.drawImage(place.rect, shown);
  TellWatcher();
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
