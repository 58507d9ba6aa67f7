/* An ALSA device that one program holds at a time, as a kernel sound card is:
 * while one stream has it open, another open waits until it is closed, or,
 * asked not to wait (SND_PCM_NONBLOCK), is refused at once with EBUSY. The
 * sound itself passes through to the slave device unchanged.
 *
 *   pcm_type.heldcard { lib "<this module>" }
 *   pcm.name { type heldcard lock "<a file>" slave.pcm <device> }
 *
 * Every stream of the same lock file is the same card, in any process. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

struct held_card {
  snd_pcm_extplug_t ext;
  int lock;
};

static snd_pcm_sframes_t pass_through(snd_pcm_extplug_t* ext, const snd_pcm_channel_area_t* dst,
                                      snd_pcm_uframes_t dst_offset, const snd_pcm_channel_area_t* src,
                                      snd_pcm_uframes_t src_offset, snd_pcm_uframes_t size) {
  snd_pcm_areas_copy(dst, dst_offset, src, src_offset, ext->channels, size, ext->format);
  return (snd_pcm_sframes_t)size;
}

static int release_card(snd_pcm_extplug_t* ext) {
  struct held_card* card = ext->private_data;
  close(card->lock);
  free(card);
  return 0;
}

static const snd_pcm_extplug_callback_t callbacks = {
    .transfer = pass_through,
    .close = release_card,
};

SND_PCM_PLUGIN_DEFINE_FUNC(heldcard) {
  snd_config_t* slave = NULL;
  const char* lock = NULL;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* entry = snd_config_iterator_entry(i);
    const char* id;
    if (snd_config_get_id(entry, &id) < 0) continue;
    if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0) continue;
    if (strcmp(id, "slave") == 0) {
      slave = entry;
    } else if (strcmp(id, "lock") == 0) {
      if (snd_config_get_string(entry, &lock) < 0) return -EINVAL;
    } else {
      return -EINVAL;
    }
  }
  if (!slave || !lock) return -EINVAL;

  const int fd = open(lock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -errno;
  if (flock(fd, LOCK_EX | ((mode & SND_PCM_NONBLOCK) ? LOCK_NB : 0)) < 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    close(fd);
    return -error;
  }
  struct held_card* card = calloc(1, sizeof *card);
  if (!card) {
    close(fd);
    return -ENOMEM;
  }
  card->lock = fd;
  card->ext.version = SND_PCM_EXTPLUG_VERSION;
  card->ext.name = "held card";
  card->ext.callback = &callbacks;
  card->ext.private_data = card;
  const int err = snd_pcm_extplug_create(&card->ext, name, root, slave, stream, mode);
  if (err < 0) {
    close(fd);
    free(card);
    return err;
  }
  *pcmp = card->ext.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(heldcard);
