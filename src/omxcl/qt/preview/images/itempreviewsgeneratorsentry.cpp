#include "qt/preview/images/abstractitempreviewsimagegenerators.h"

// The one symbol the library exports; the engine loads it at its first preview.
extern "C" __attribute__((visibility("default"))) AbstractItemPreviewsGeneratorsFactory*
itemPreviewsGeneratorsEntry(int apiVersion)
{
    static AbstractItemPreviewsImageGenerators generators;
    return apiVersion == AbstractItemPreviewsGeneratorsFactory::ApiVersion ? &generators : nullptr;
}
