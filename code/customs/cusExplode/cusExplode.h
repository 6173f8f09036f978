// The explosion effect: a custom-entity class whose fifteen parameters
// describe an explosion, the per-entity record it keeps in each world
// entity's data block, and the entity callback the world drives.
#ifndef CUS_EXPLODE_H
#define CUS_EXPLODE_H

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/gvModel.h"
#include "host/gvsh.h"
#include "math/kivVector.h"

class kivExplodeClass;

// Lives in the data block of each explosion entity. Which fields are set
// depends on the class's `sprite` at spawn; a field left unset is read by
// nothing in that mode.
struct kivQExplosionData {
    Matrix4 transform;  // fixed mode: model placement, axes scaled by size * 0.5
    D3DXVECTOR3 axisX;  // camera-facing mode: the axes given at spawn
    D3DXVECTOR3 axisY;
    D3DXVECTOR3 axisZ;
    D3DXVECTOR3 position;  // world position
    int32_t elapsed;       // age in milliseconds
    float roll;            // radians about the line of sight
    float sizeScale;       // random size factor
    kivExplodeClass* owner;
};

// The host reads this record's layout, which is fixed with 4-byte pointers.
static_assert(offsetof(kivQExplosionData, transform) == 0, "record layout");
static_assert(offsetof(kivQExplosionData, axisX) == 64, "record layout");
static_assert(offsetof(kivQExplosionData, axisY) == 76, "record layout");
static_assert(offsetof(kivQExplosionData, axisZ) == 88, "record layout");
static_assert(offsetof(kivQExplosionData, position) == 100, "record layout");
static_assert(offsetof(kivQExplosionData, elapsed) == 112, "record layout");
static_assert(offsetof(kivQExplosionData, roll) == 116, "record layout");
static_assert(offsetof(kivQExplosionData, sizeScale) == 120, "record layout");
static_assert(offsetof(kivQExplosionData, owner) == 124 || sizeof(void*) != 4, "record layout");
static_assert(sizeof(kivQExplosionData) == 128 || sizeof(void*) != 4, "record layout");

extern "C" KIV_HOST_EXPORT kivObjClass* CreateObjClass(void);

class kivExplodeClass : public kivCustomClass {
public:
    char model[KIV_PATH_SIZE];   // model to load; empty: entities are sprites
    char shader[KIV_PATH_SIZE];  // shader to make; empty: none
    int32_t duration;            // milliseconds
    int32_t sprite;              // non-zero: camera-facing mode
    int32_t rotate;              // 1, 2, 3: random turn about row 1, 2, 0; other: none
    float size;
    float grow_from;       // starting size of a growing sprite, in units of size
    int32_t size_var;      // random size spread, percent
    int32_t grow;          // milliseconds
    int32_t grow_opacity;  // fade-in, milliseconds
    kivQShaderHandle shaderHandle;
    kivQModelHandle modelHandle;
    uint32_t color;      // 0xAARRGGBB
    int32_t fade_time;   // fade-out, milliseconds
    int32_t fade_alpha;  // non-zero: fades act on alpha alone
    float height;        // added to the spawn point's world y
    int32_t animated;    // non-zero: sprite shader time runs over the life

    // Made by CreateObjClass alone; deleted through the virtual destructor.
    ~kivExplodeClass() override;
    void AddRef() override;
    void Release() override;
    long Create() override;
    void ParamChanged(kivParam* param) override;
    long CreateCustomDynamic(float* const m) override;
    // Fills a fresh record; the axes arrive as the event's rows 1, 2, 0.
    virtual void InitEntity(kivQExplosionData* data, D3DXVECTOR3& axisX, D3DXVECTOR3& axisY,
                            D3DXVECTOR3& axisZ, D3DXVECTOR3& position);
    // Ages the record by one frame; 0 when the entity is due for removal.
    virtual int UpdateEntity(kivQExplosionData* data);

    // What a host reaches of the class is its virtual operations and its
    // fields; the rest is the module's own and is not exported. A class
    // derived inside a module of its own (linked with the effect's objects)
    // reaches the constructor and the drawing.
protected:
    kivExplodeClass();
    // Draws the entity as the model when one is loaded, else as a sprite.
    void Render(kivQExplosionData* data);

private:
    friend kivObjClass* CreateObjClass(void);
    // Entity callback: message 1 ages the entity (and removes it once due),
    // message 2 draws it. Always 0.
    static int EntityCallback(kivQEntityRef* entity, void* data, int message);
    void Register(kivParam* record);
    void MakeShader();
    void LoadModel();
    void RenderSprite(const kivQExplosionData* data);
    void RenderModel(kivQExplosionData* data);
};

#endif
