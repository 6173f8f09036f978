// Drawing an explosion entity: nothing once its duration is reached, the
// class's model when it has one, otherwise a sprite with growth, fades,
// roll and shader time. Every value is formed afresh from the age, so a
// changed parameter shows on the next frame.
#include <math.h>
#include <stdint.h>

#include "code/customs/cusExplode/ExplodeMath.h"
#include "code/customs/cusExplode/cusExplode.h"
#include "host/gvModel.h"
#include "host/gvWorld.h"
#include "host/gvsh.h"
#include "math/kivColor.h"

namespace {

const float SPRITE_UNITS = 50.0f;  // sprite size per unit of `size`
const float DEGREES_PER_RADIAN = 57.29578f;
const unsigned char SPRITE_BLEND = 8;
const float SPRITE_DEPTH_BIAS = 1.0f;
const float SHADER_TIME_OFF = -1.0f;  // back to the host's own shader clock
// Below this the camera is (all but) straight above or below the entity.
const double SIDEWAYS_MINIMUM = 0.0001;

}  // namespace

void kivExplodeClass::Render(kivQExplosionData* data) {
    if (data->elapsed >= duration) {
        return;
    }
    if (modelHandle != nullptr) {
        RenderModel(data);
        return;
    }
    RenderSprite(data);
}

void kivExplodeClass::RenderSprite(const kivQExplosionData* data) {
    int32_t elapsed = data->elapsed;
    int64_t remaining = (int64_t)duration - elapsed;

    uint32_t drawnColor = color;
    float f = 0.0f;
    bool fading = false;
    if (elapsed < grow_opacity) {
        f = (float)elapsed / (float)grow_opacity;
        fading = true;
    } else if (remaining < fade_time) {
        f = (float)remaining / (float)fade_time;
        fading = true;
    }
    if (fading) {
        uint32_t faded = fade_alpha ? (color & 0x00FFFFFFu) : (color & 0xFF000000u);
        ColorF from = ColorUnpack(faded);
        ColorF to = ColorUnpack(color);
        ColorF mixed;
        ColorLerp(&mixed, &from, &to, f);
        drawnColor = ColorPack(&mixed);
    }

    float fullSize = size * data->sizeScale * SPRITE_UNITS;
    float spriteSize = fullSize;
    if (grow > 0 && elapsed < grow) {
        float u = (float)elapsed / (float)grow;
        spriteSize = grow_from * data->sizeScale * SPRITE_UNITS * (1.0f - u) + u * fullSize;
    }

    float rotation = data->roll * DEGREES_PER_RADIAN;
    // Extreme settings (a size or start size of infinity or NaN, or one
    // that overflows when scaled) give nothing drawable: skip this frame.
    if (!IsFinite(spriteSize) || !IsFinite(rotation) || !IsFinite(data->position)) {
        return;
    }
    if (animated) {
        kivQShader_SetTime((float)elapsed * (1000.0f / (float)duration) * 0.001f);
    }
    kivQShader_DrawSprite(shaderHandle, &data->position, spriteSize, drawnColor, rotation,
                          SPRITE_BLEND, SPRITE_DEPTH_BIAS);
    if (animated) {
        kivQShader_SetTime(SHADER_TIME_OFF);
    }
}

void kivExplodeClass::RenderModel(kivQExplosionData* data) {
    Matrix4 facing;
    const Matrix4* placement = &data->transform;
    if (sprite) {
        D3DXVECTOR3 camera(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 unused(0.0f, 0.0f, 0.0f);
        kivQWorld_GetClientCamera(&camera, &unused);
        D3DXVECTOR3 toCamera = Difference(camera, data->position);
        // With the camera at the entity there is no direction to face, and
        // beyond the float range (an infinite length) no unit one can be
        // formed: skip this frame rather than divide by zero or hand the
        // host a non-finite matrix.
        float distance = Vec3Length(&toCamera);
        if (!(distance > 0.0f) || !IsFinite(distance)) {
            return;
        }
        float inverse = 1.0f / distance;
        if (!IsFinite(inverse)) {
            return;
        }
        D3DXVECTOR3 forward = Scaled(toCamera, inverse);
        D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXVECTOR3 side;
        Vec3Cross(&side, &forward, &up);
        // Compared unrounded: a length just above the bound could round below
        // it as a float. The squares of floats are exact in double.
        double sideLength =
            sqrt((double)side.x * side.x + (double)side.y * side.y + (double)side.z * side.z);
        if (sideLength > -SIDEWAYS_MINIMUM && sideLength < SIDEWAYS_MINIMUM) {
            D3DXVECTOR3 depth(0.0f, 0.0f, 1.0f);
            Vec3Cross(&side, &forward, &depth);
        }
        float sideways = Vec3Length(&side);
        if (!(sideways > 0.0f)) {
            return;
        }
        side = Scaled(side, 1.0f / sideways);
        D3DXVECTOR3 third;
        Vec3Cross(&third, &forward, &side);

        float s = size * data->sizeScale * 0.5f;
        if (grow > 0 && data->elapsed < grow) {
            s = ((float)data->elapsed / (float)grow) * s;
        }
        if (data->roll > 0.0f) {
            Matrix4 roll;
            MatrixRotationAxis(&roll, &forward, data->roll);
            Vec3TransformCoord(&side, &side, &roll);
            Vec3TransformCoord(&third, &third, &roll);
        }
        SetRow(&facing, 0, Scaled(forward, s), 0.0f);
        SetRow(&facing, 1, Scaled(side, s), 0.0f);
        SetRow(&facing, 2, Scaled(third, s), 0.0f);
        SetRow(&facing, 3, data->position, 1.0f);
        placement = &facing;
    }
    // A size, size factor or roll beyond the float range, or a fixed
    // transform made from one, leaves no placement to draw with.
    if (!IsFinite(*placement)) {
        return;
    }
    kivQShader_PushMatrix(placement);
    float t = (float)data->elapsed * 0.001f;
    kivQModel_RewindAnimation(modelHandle, t * 10.0f);
    kivQModel_Render(modelHandle, shaderHandle, t, 0, -1);
    kivQShader_PopMatrix();
}
